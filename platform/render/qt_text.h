// Inside the Qt renderer: the window models hold UTF-8 text.
#pragma once

#include <QString>
#include <string>

namespace platform::render::qtdetail {

inline QString ToQt(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

inline std::string FromQt(const QString& text) {
    return text.toUtf8().toStdString();
}

} // namespace platform::render::qtdetail
