// The program that carries the test programs' precompiled header: it only has to compile.
#include <gtest/gtest.h>
