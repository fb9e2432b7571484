#pragma once

namespace panomix {

// Gives back the dither's row storage; the next dither allocates again.
void ReleaseDitherRows();

}  // namespace panomix
