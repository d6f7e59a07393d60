// The clinic build's constant identity; the version is the project's one version, or the one
// its package stamped on it.
#include "clinic/core/product/clinic_product.h"

#include "desk/core/desk/release_stamp.h"

const Product& clinicProduct() {
    static const Product p{
        QStringLiteral("clinic"),           QStringLiteral("كورفيل للعيادات"),
        QStringLiteral("Clinic"),           releaseVersion(QStringLiteral(QUORVEL_VERSION)),
        QStringLiteral("medical_services"), QStringLiteral("cl_attachments")};
    return p;
}
