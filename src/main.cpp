// The launcher's entry point: no arguments, one sequence.
#include "ui/app/startup.hpp"

int main(int, char** argv) { return velmora::ui::run_launcher(argv[0]); }
