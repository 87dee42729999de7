// The render library's row-delta coder, built into this program: the reader is tested on planes
// coded exactly as the render library codes them for the printer.
#include "../../../render/job/rowdelta.cpp"
