/// @file
/// The whole interface of the library.
#pragma once

#include <tessel/arabic.h>
#include <tessel/array.h>
#include <tessel/base.h>
#include <tessel/binary_buf.h>
#include <tessel/codec_factory.h>
#include <tessel/context.h>
#include <tessel/device.h>
#include <tessel/dib.h>
#include <tessel/geometry.h>
#include <tessel/graph_state.h>
#include <tessel/image_codec.h>
#include <tessel/lock.h>
#include <tessel/log.h>
#include <tessel/map.h>
#include <tessel/matrix.h>
#include <tessel/memory.h>
#include <tessel/path.h>
#include <tessel/region.h>
#include <tessel/stream.h>
#include <tessel/string.h>
#include <tessel/string_converter.h>
#include <tessel/system.h>
