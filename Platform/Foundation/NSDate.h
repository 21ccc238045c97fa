#pragma once

// Seconds, as the platform counts time.
using NSTimeInterval = double;
