// The local symbol array (see local_symbols.h).
#include "loader/local_symbols.h"

#include <algorithm>

namespace ZK_CORE::DTC {

const relocation_symbol* local_symbols::lookupSymbolByIndex(int32_t index) {
    if (index < 0) return nullptr;
    if (index == lastIndex_) return &found_;
    const uint32_t wanted = static_cast<uint32_t>(index);
    auto it =
        std::lower_bound(symbols_.begin(), symbols_.end(), wanted,
                         [](const local_symbol& symbol, uint32_t i) { return symbol.index < i; });
    if (it == symbols_.end() || it->index != wanted) return nullptr;
    found_.finalValue = it->finalValue;
    found_.rawValue = it->rawValue;
    found_.section = it->section;
    // Section numbers were checked against the section table when the symbol was added.
    found_.sectionLoadAddress = it->section >= 1 && size_t(it->section) <= sections_.size()
                                    ? sections_[size_t(it->section) - 1].loadAddress
                                    : 0;
    lastIndex_ = index;
    return &found_;
}

}  // namespace ZK_CORE::DTC
