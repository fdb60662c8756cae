#pragma once

#include <QString>

#include <exception>

class QWidget;

// An error that ends the command in which it is raised and reaches the default error display.
class VelmoraError : public std::exception
{
  public:
    explicit VelmoraError(QString message) : m_message(std::move(message)) {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return "VelmoraError"; }

  private:
    QString m_message;
};

// The default error display: the message with the application title as caption, an error icon
// and OK; a "." is appended when the message's last character has a higher code than ".".
void ShowDefaultError(QWidget *parent, const QString &message);

// A question with the caption "確認", Yes and No, no icon, Yes as default. True only on Yes.
bool AskYesNo(QWidget *parent, const QString &text);

// Shows the wait cursor while a long step (a load, a save, a scan of every record) runs.
struct BusyCursor
{
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// Runs one command or event handler; a VelmoraError escaping it goes to the default error display.
template <typename F> void RunGuarded(QWidget *parent, F &&handler)
{
    try {
        handler();
    } catch (const VelmoraError &e) {
        ShowDefaultError(parent, e.message());
    }
}
