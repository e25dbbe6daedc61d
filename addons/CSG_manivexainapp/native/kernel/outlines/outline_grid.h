// The integer grid that outlines live on. Kernel-internal.
#pragma once

namespace kernel {

// Grid steps per millimetre: every outline coordinate is a whole number of steps, and
// converts back to millimetres by one division. 1e-7 mm is far below any printer.
constexpr double kOutlineGrid = 1e7;

}  // namespace kernel
