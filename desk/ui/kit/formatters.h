// Input filters for number and date inputs. Each edit is cleaned; an edit that cannot
// be cleaned into an acceptable text is refused and the previous text stays.
#pragma once

#include <QValidator>
#include <optional>

namespace kit {

// Latin digits, "٫" as ".", only digits and one ".".
class DigitsFormatter final : public QValidator {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DigitsFormatter)

public:
    using QValidator::QValidator;
    // The cleaned text, or none when the edit is refused.
    [[nodiscard]] static std::optional<QString> clean(const QString& text);
    State validate(QString& input, int& pos) const override;
};

// Latin digits, "/" as "-", only digits and "-", at most 10 characters.
class DateFormatter final : public QValidator {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DateFormatter)

public:
    using QValidator::QValidator;
    [[nodiscard]] static std::optional<QString> clean(const QString& text);
    State validate(QString& input, int& pos) const override;
};

} // namespace kit
