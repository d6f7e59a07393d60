// Key order of a JSON object as written in the document. Qt's JSON objects keep their keys
// sorted, so where the sender's order means something (the account's payment methods), it
// is read from the text itself.
#pragma once

#include <QByteArrayView>
#include <QStringList>

namespace util {

// The keys, in document order, of the object reached from the root object by following
// `path` (object keys); empty when the text is not JSON of that shape.
[[nodiscard]] QStringList jsonKeyOrder(QByteArrayView json, const QStringList& path);

} // namespace util
