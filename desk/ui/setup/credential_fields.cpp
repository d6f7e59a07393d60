// Credential inputs shared by the setup and lock screens.
#include "desk/ui/setup/credential_fields.h"

#include "desk/ui/kit/field.h"
#include "desk/ui/setup/password_input.h"
#include "desk/ui/theme/tokens.h"

#include <QVBoxLayout>

// Builds the two inputs, appends them to the caller's column and returns pointers to them. Enter
// in the e-mail field is wired here, but Enter in the password is left to the caller to connect.
// The widgets get their parent from the layout.
CredentialFields addCredentialFields(QVBoxLayout* column, bool focusEmail) {
    kit::FieldOptions emailOptions;
    emailOptions.autofocus = focusEmail;
    emailOptions.hint = QStringLiteral("name@example.com");
    auto* email = new kit::Field(QStringLiteral("البريد الإلكتروني"), emailOptions);
    email->lineEdit()->setObjectName(QStringLiteral("email"));
    email->lineEdit()->setLayoutDirection(Qt::LeftToRight);
    // Qt mirrors AlignRight in a right-to-left widget, so it means the right edge here only
    // because the line above makes this input left-to-right.
    email->lineEdit()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(email);

    auto* passwordBox = new QVBoxLayout;
    passwordBox->setSpacing(theme::px(theme::Space::Tight));
    passwordBox->addWidget(kit::inputLabel(QStringLiteral("كلمة المرور")));
    auto* password = new PasswordInput;
    passwordBox->addWidget(password);
    column->addLayout(passwordBox);
    QObject::connect(email->lineEdit(), &QLineEdit::returnPressed, password,
                     [password] { password->setFocus(Qt::TabFocusReason); });
    return {email, password};
}
