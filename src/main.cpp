// The tvor entry: everything happens in the session layer.
#include "session/entry/program_entry.h"

int main(int argc, char** argv) { return tvor::program_main(argc, argv); }
