/*
 * Forwards panel notices to standard error while it lives; the panel must outlive it.
 */
#include "app/process/StandardErrorNotices.h"

#include <QString>

#include "app/process/StandardError.h"

namespace fm {

StandardErrorNotices::StandardErrorNotices(Panel& panel) : panel_(panel) {
    panel_.addListener(*this);
}

StandardErrorNotices::~StandardErrorNotices() {
    panel_.removeListener(*this);
}

void StandardErrorNotices::panelNotice(const std::string& text) {
    // Unlike tellStandardError(), this adds no full stop.
    writeStandardError(QString::fromLocal8Bit(text));
}

}  // namespace fm
