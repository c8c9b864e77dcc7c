// Builds against an installed corvane through find_package: the package
// config, the exported targets and the public headers must be complete.
#include <corvane/corvane.hpp>

#include <cstdlib>
#include <iostream>

int main() {
  const auto job = corvane::parse_jcl("//J JOB\n//S EXEC PGM=IEFBR14\n");
  if (job->name != "J" || job->steps.size() != 1) return EXIT_FAILURE;
  std::cout << "installed corvane parses " << job->name << "\n";
  return EXIT_SUCCESS;
}
