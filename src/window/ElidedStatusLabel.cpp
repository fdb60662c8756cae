/*
 * Draws one line of text in a frame, elided in the middle to the contents width at paint time, and
 * asks for no width so the layout decides it.
 */
#include "ElidedStatusLabel.h"

#include <QPainter>
#include <QStyle>

ElidedStatusLabel::ElidedStatusLabel(QWidget *parent) : QFrame(parent)
{
    // The ignored horizontal policy lets the bar size it whatever the text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedStatusLabel::setText(const QString &text)
{
    // Setting the same text again skips the repaint.
    if (text == m_text)
        return;
    m_text = text;
    setToolTip(text);
    setAccessibleName(text);
    update();
}

QString ElidedStatusLabel::shownText() const
{
    return fontMetrics().elidedText(m_text, Qt::ElideMiddle, contentsRect().width());
}

QSize ElidedStatusLabel::sizeHint() const
{
    return minimumSizeHint();
}

QSize ElidedStatusLabel::minimumSizeHint() const
{
    // One line high and no width of its own: the bar gives it what is left.
    return {0, fontMetrics().height()};
}

void ElidedStatusLabel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(Qt::AlignLeft | Qt::AlignVCenter), palette(),
                          isEnabled(), shownText(), foregroundRole());
}
