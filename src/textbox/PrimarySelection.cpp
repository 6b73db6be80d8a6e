/*
 * Offers the selected text through the clipboard's selection mode and reads that selection back.
 * An offer holds a snapshot and a range, and its characters are copied out only when retrieveData
 * is called. While the application owns the selection, a changed range goes into the existing
 * offer.
 */
#include "textbox/PrimarySelection.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace TextControl {

namespace {

QString slice(const TextSnapshot& text, qsizetype start, qsizetype length) {
    QString out;
    out.reserve(length);
    qsizetype at = 0;
    // `at` is the text position where the piece begins. With two pieces of 10 characters, start 8
    // and length 5, the first gives its [8, 10) and the second its [0, 3).
    for (QStringView piece : text) {
        const qsizetype from = std::max(start, at), to = std::min(start + length, at + piece.size());
        if (from < to)
            out.append(piece.mid(from - at, to - from));
        at += piece.size();
        if (at >= start + length)
            break;
    }
    return out;
}

} // namespace

SelectionOffer::SelectionOffer(TextSnapshot text, qsizetype start, qsizetype length)
    : m_text(std::move(text)), m_start(start), m_length(length) {}

void SelectionOffer::set(TextSnapshot text, qsizetype start, qsizetype length) {
    m_text = std::move(text);
    m_start = start;
    m_length = length;
}

QStringList SelectionOffer::formats() const {
    return {u"text/plain"_s};
}

bool SelectionOffer::hasFormat(const QString& mimeType) const {
    return mimeType == u"text/plain";
}

QVariant SelectionOffer::retrieveData(const QString& mimeType, QMetaType type) const {
    if (mimeType != u"text/plain")
        return {};
    const QString text = slice(m_text, m_start, m_length);
    // A request for bytes gets the text as UTF-8; any other type gets the string.
    if (type.id() == QMetaType::QByteArray)
        return text.toUtf8();
    return text;
}

void OfferPrimarySelection(const TextSnapshot& text, qsizetype start, qsizetype length) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        return;
    // While the selection is still ours, the offer already made is brought up to date: no round
    // trip to the X server for every step of a drag.
    if (clipboard->ownsSelection()) {
        auto* offer = dynamic_cast<SelectionOffer*>(
            const_cast<QMimeData*>(clipboard->mimeData(QClipboard::Selection)));
        // Null when the clipboard's data is not a SelectionOffer; a new offer is then made below.
        if (offer) {
            offer->set(text, start, length);
            return;
        }
    }
    // The clipboard takes ownership of the offer, so it is not deleted here.
    clipboard->setMimeData(new SelectionOffer(text, start, length), QClipboard::Selection);
}

std::optional<QString> PrimarySelectionText() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        return std::nullopt;
    const QMimeData* data = clipboard->mimeData(QClipboard::Selection);
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

} // namespace TextControl
