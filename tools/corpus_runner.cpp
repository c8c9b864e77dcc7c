// corvane corpus runner: reads every file of a folder through the library.
#include <iostream>

int main() {
  std::cout << "not yet\n";
  return 0;
}
