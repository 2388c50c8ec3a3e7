#include "LabProgram.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    try {
        return lab::LabProgram().run({argv + 1, argv + argc});
    } catch (const std::exception& error) {
        std::cerr << "tivoro-lab: " << error.what() << "\n";
        return 1;
    }
}
