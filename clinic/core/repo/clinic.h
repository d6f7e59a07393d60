// The clinic repository: business rules over the Desk's database.
#pragma once

#include <QString>

class Desk;

class Clinic final {
public:
    explicit Clinic(Desk& desk) : m_desk(desk) {}

    [[nodiscard]] Desk& desk() const { return m_desk; }
    // Whether the linked workspace has the optional module `code` (for example "dental").
    [[nodiscard]] bool has(const QString& code) const;

private:
    Desk& m_desk;
};
