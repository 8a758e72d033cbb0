// The program's entry: the whole program with the build's own settings, and
// no widget record.

#include "production_wiring.hpp"
#include "program.hpp"

int main(int argc, char** argv)
{
    return quorvel::program_main(
        argc, argv, quorvel::ProgramSettings { .maker = quorvel::built_in_maker_settings() });
}
