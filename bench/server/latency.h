#pragma once
#include <vector>

// The q-quantile (0..1) of the samples, nearest rank; 0 for none.
double quantile(std::vector<double> samples, double q);
