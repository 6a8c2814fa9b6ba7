// Runs the registered built-in checks on their own, so that they are
// exercised with the test suite before the program that carries them.
#define CATCH_CONFIG_MAIN
#include <catch.hpp>
