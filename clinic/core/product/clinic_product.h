// The clinic build's identity.
#pragma once

#include "desk/core/desk/product.h"

[[nodiscard]] const Product& clinicProduct();
