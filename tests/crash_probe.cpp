// crash_probe.cpp - a program that crashes (an illegal instruction), for the
// test that a crash under the test runner is a failure (tests/CMakeLists.txt).
int main() { __builtin_trap(); }
