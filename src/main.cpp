#include "lib.hpp"

int main() { olva::run(); }
