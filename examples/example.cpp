// corvane example: reads a JCL file and prints what the library finds in it.
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "corvane/utils.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: corvane_example FILE.jcl\n";
    return 2;
  }
  const std::string text = corvane::read_source(std::filesystem::path(argv[1]));
  std::cout << text.size() << " bytes\n";
  return EXIT_SUCCESS;
}
