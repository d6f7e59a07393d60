// The e-mail field and labelled password input that the setup and lock screens both ask
// for; Enter in the e-mail field moves on to the password.
#pragma once

class PasswordInput;
class QVBoxLayout;

namespace kit {
class Field;
}

struct CredentialFields {
    kit::Field* email;
    PasswordInput* password;
};

// Appends both inputs to `column`; the e-mail field takes the first focus when `focusEmail`.
[[nodiscard]] CredentialFields addCredentialFields(QVBoxLayout* column, bool focusEmail);
