// The tests' names for the COFF writer the sample generator uses too (coff_writer/coff_writer.h).
#pragma once

#include "coff_writer/coff_writer.h"

namespace k2test {

using coff_builder = k2coff::coff_writer;
using k2coff::alignFlag;
using k2coff::be32;
using k2coff::kBss;
using k2coff::kClassExternal;
using k2coff::kClassExternalDef;
using k2coff::kClassLabel;
using k2coff::kClassStatic;
using k2coff::kCopy;
using k2coff::kData;
using k2coff::kText;
using k2coff::le32;

}  // namespace k2test
