// The clinic build's constant identity.
#include "desk/product.h"

// Hands out one shared identity object, built on the first call and kept until the program ends.
const Product& Product::clinic() {
    static const Product p{QStringLiteral("clinic"), QStringLiteral("كورفيل للعيادات"),
                           QStringLiteral("Clinic"), QStringLiteral("3.6.0"),
                           QStringLiteral("medical_services")};
    return p;
}
