// SearchBox: a one-line query input with a search icon; takes the focus when shown.
#pragma once

#include <QLineEdit>
#include <functional>

namespace kit {

class SearchBox final : public QLineEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchBox)

public:
    SearchBox(std::function<void(const QString&)> onChanged, const QString& hint, int width,
              QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_focused = false;
};

} // namespace kit
