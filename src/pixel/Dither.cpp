#include "pixel/Dither.h"

namespace panomix {

// The error-diffusion dither and its row storage have not landed yet.
void ReleaseDitherRows() {}

}  // namespace panomix
