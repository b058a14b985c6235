/*
 * Lays out shown sweep values as tab-separated text and, separately, writes a finished text to
 * disk.
 */
#include "scope/KxScopeExport.h"

#include "base/KxCLocale.h"
#include "base/KxSafeFile.h"

#include <cmath>
#include <unistd.h>

std::string KxScopeTextTable(const KxScopeExportData& data, bool channelInfo, bool time)
{
    std::string out;
    if (channelInfo) {
        if (time)
            out += "Time\t";
        for (const std::string& name : data.names)
            out += KxFormat("%s \t", name.c_str());
        out += "\n";
    }
    // A rate of 0 or less counts as 1. Each time is computed from the point's index, so rounding
    // does not add up: at rate 1000 from 0.5 s, point 250 is at 0.75 s.
    const double step = 1.0 / static_cast<float>(data.rate > 0 ? data.rate : 1);
    for (int i = 0; i < data.count; ++i) {
        if (time)
            out += KxFormat("%f \t", data.firstTime + i * step);
        for (const std::vector<float>& sweep : data.values) {
            const float v = i < static_cast<int>(sweep.size()) ? sweep[static_cast<size_t>(i)] : 0.0f;
            out += KxFormat("%f \t", std::isnan(v) ? 0.0 : static_cast<double>(v));
        }
        out += "\n";
    }
    return out;
}

bool KxScopeWriteText(const std::string& path, const std::string& text)
{
    CKxSafeFile file;
    std::string error;
    if (path.empty() || !file.Open(path, error))
        return false;
    size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text, so the loop goes on from done until all of it is
        // out.
        const ssize_t n = ::write(file.Fd(), text.data() + done, text.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return file.Commit(error);
}
