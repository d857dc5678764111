// NumberText: the text of a double that both companions write: the
// shortest one that reads back to the same value.
#ifndef VIDLO_TOOLS_NUMBERTEXT_H
#define VIDLO_TOOLS_NUMBERTEXT_H

#include <string>

// "0.1", "1e-300", "5e-324", "inf", "-inf", "nan".
std::string shortestDouble(double v);

#endif  // VIDLO_TOOLS_NUMBERTEXT_H
