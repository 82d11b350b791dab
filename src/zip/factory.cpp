/*
 * Each function allocates a new implementation object with plain new and hands it out through its
 * public interface, keeping no pointer to it here.
 */
#include <tessel/zip.h>

#include "zip/creator.h"
#include "zip/entry.h"
#include "zip/folder.h"
#include "zip/parser.h"

ICA_Zip* CCA_ZipFactory::CreateZip() {
    return new tessel::CCA_Zip;
}

ICA_ZipEntry* CCA_ZipFactory::CreateZipEntry() {
    return new tessel::CCA_ZipEntry;
}

ICA_ZipParser* CCA_ZipFactory::CreateZipParser() {
    return new tessel::CCA_ZipParser;
}

ICA_ZipCreator* CCA_ZipFactory::CreateZipCreator(ICA_StreamWriter* writer) {
    return new tessel::CCA_ZipCreator(writer);
}
