#pragma once

namespace orvane
{
/** The product's version as users and the maker's server see it ("1.6.2"); set from the project version. */
inline constexpr const char* productVersion = KREVO_PRODUCT_VERSION;
} // namespace orvane
