#pragma once

#include "textbox/TextSnapshot.h"

#include <QMimeData>

#include <optional>

namespace TextControl {

// A selection as X11's PRIMARY offers it: the text as it was when selected, kept as a snapshot
// and turned into characters only when a program asks for them, so that selecting all of a large
// text costs nothing until someone pastes it.
class SelectionOffer final : public QMimeData {
public:
    SelectionOffer(TextSnapshot text, qsizetype start, qsizetype length);
    void set(TextSnapshot text, qsizetype start, qsizetype length);

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    TextSnapshot m_text;
    qsizetype m_start;
    qsizetype m_length;
};

// Makes [start, start + length) of `text` the PRIMARY selection, where the platform has one.
void OfferPrimarySelection(const TextSnapshot& text, qsizetype start, qsizetype length);
// The text of PRIMARY; nothing where the platform has no such selection or it holds no text.
std::optional<QString> PrimarySelectionText();

} // namespace TextControl
