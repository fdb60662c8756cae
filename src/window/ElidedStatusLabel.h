#pragma once

#include <QFrame>
#include <QString>

// The status bar's one line of text. A text wider than the bar is shown elided in the middle,
// whole as its tooltip and accessible name; the text never sets the window's size.
class ElidedStatusLabel : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(QString shownText READ shownText)
  public:
    explicit ElidedStatusLabel(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // What is drawn at the present width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QString m_text;
};
