/*
 * Hands the raw command line to Run and returns its exit code.
 */
#include "buttonlink.h"

int main() { return buttonlink::Run(GetCommandLineW()); }
