// The identity of the product a Desk serves: its code (the kind of workspace and the
// application key of the update manifest), names, version, icon and the table that holds
// its attachment files. The application hands it to Desk::boot; the shared library names
// no product of its own.
#pragma once

#include <QString>

struct Product {
    QString code;       // "clinic": the workspace kind, the web pages' path and the platform suffix
    QString nameAr;     // shown in titles and messages
    QString nameEn;     // sent to the server with the version
    QString version;    // the build's version, "3.6.0"
    QString icon;       // standard icon name of the product
    QString filesTable; // the synchronised table whose rows carry attachment files
};
