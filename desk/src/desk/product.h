// The build's identity: code, names and version sent to the server and shown in the title.
#pragma once

#include <QString>

struct Product {
    QString code;
    QString nameAr;
    QString nameEn;
    QString version;
    QString icon;

    [[nodiscard]] static const Product& clinic();
};
