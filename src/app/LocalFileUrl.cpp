#include "app/LocalFileUrl.h"

std::optional<FileName> LocalFileOfUrl(const QUrl& url) {
    if (!url.isValid() || url.scheme().compare(u"file", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString host = url.host();
    // QUrl::toLocalFile() would make file://other/x the path //other/x, and so /other/x.
    if (!host.isEmpty() && host.compare(u"localhost", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // The bytes the address spells, not their reading as text: any name the system allows.
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!bytes.startsWith('/'))
        return std::nullopt;
    return FileName::fromBytes(bytes).cleaned();
}
