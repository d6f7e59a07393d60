// The clinic build's constant identity; the version is the project's one version.
#include "clinic/core/product/clinic_product.h"

const Product& clinicProduct() {
    static const Product p{QStringLiteral("clinic"),           QStringLiteral("كورفيل للعيادات"),
                           QStringLiteral("Clinic"),           QStringLiteral(QUORVEL_VERSION),
                           QStringLiteral("medical_services"), QStringLiteral("cl_attachments")};
    return p;
}
