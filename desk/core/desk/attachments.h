// Where a workstation keeps the contents of attachment files.
#pragma once

#include <QString>

class Desk;

// The one folder of this workstation's copies of attachments, beside the database and named
// after the product ("clinic-files" for the clinic), created when missing. Files added here
// and files downloaded from the server both go there.
[[nodiscard]] QString attachmentFolder(const Desk& desk);
