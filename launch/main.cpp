// Entry point of qx7.
#include <cstdio>

int main() {
  std::printf("vek QX7 2010 Video Editor 0.960\n");
  return 0;
}
