// The snapshot reader on arbitrary bytes never fails other than with its
// error, never reads outside its input and never converts a stored value
// with undefined behaviour; what it reads saves and reads back the same.

#include "DataSet.h"
#include "Error.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    platform::DataSet first;
    try {
        first.loadFromBytes(bytes);
    } catch (const platform::Error&) {
        return 0;
    }
    const QByteArray saved = first.saveToBytes();
    platform::DataSet second;
    second.loadFromBytes(saved); // what was written must read
    if (second.saveToBytes() != saved)
        std::abort();
    return 0;
}
