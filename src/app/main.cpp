#include <cstdio>

#include "core/version.hpp"

int main() {
  std::printf("Orvanta %s\n", orvanta::kVersion);
  return 0;
}
