#include "analysis/codec_catalogue.hpp"

namespace kvr {

const CodecCatalogue& codec_catalogue() {
    static const CodecCatalogue catalogue;
    return catalogue;
}

}  // namespace kvr
