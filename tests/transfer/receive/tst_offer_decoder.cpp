/*
 * Runs a table of JSON texts through two decoders, the whole-document fromJson and an OfferDecoder
 * that works in slices, and demands the same verdict and an equal result from both. The sliced
 * decoder gets a time slice of nothing, so its loop is entered again for step after step. A
 * refused text shows itself as a CodecError, which the comparison turns into an empty optional. A
 * second test checks the limit on the number of files.
 */
#include "core/timing/time_slice.h"
#include "transfer/receive/offer_decoder.h"

#include <QTest>

using namespace pelmora;
using namespace std::chrono_literals;

namespace {

// Decodes one step per slice, so every place where decoding stops and resumes is passed.
PreUploadRequestDto decodeStepByStep(const QByteArray& text, std::size_t maxFiles = 100) {
  OfferDecoder decoder(text, maxFiles);
  const TimeSlice none(0ms);
  // decodeSome answers false while there is work left, so take is reached only once decoding is
  // complete; a refusal leaves this function as an exception.
  while (!decoder.decodeSome(none)) {
  }
  return decoder.take();
}

// JSON written with single quotes, which none of these texts holds otherwise.
QByteArray j(const char* text) { return QByteArray(text).replace('\'', '"'); }

// The id and the name go between the quotes unescaped, so neither may hold a quote or a backslash;
// the row that needs these writes its text out by hand. file("b", "b.txt") gives an entry with
// that id, that name and a size of 1.
QByteArray file(const char* id, const char* name = "a.txt") {
  return QByteArray(j("{'id':'")) + id + j("','fileName':'") + name + j("','size':1,'fileType':'text/plain'}");
}

}  // namespace

class OfferDecoderTest : public QObject {
  Q_OBJECT

 private slots:
  // Whatever the whole-document parse accepts, the sliced one accepts with the same
  // result; whatever it refuses, the sliced one refuses.
  void decodesAsTheWholeDocumentParse_data() {
    QTest::addColumn<QByteArray>("text");
    // The expected verdict is part of the row because comparing the decoders only with each other
    // would pass when both are wrong in the same way.
    QTest::addColumn<bool>("valid");
    const QByteArray a = file("a");
    const QByteArray b = file("b", "b.txt");
    QTest::newRow("plain") << j("{'pairId':'p','files':{'a':") + a + j(",'b':") + b + j("},'passswordHash':null}")
                           << true;
    QTest::newRow("space everywhere") << " \n{ \"pairId\" : \"p\" ,\r\n \"files\"\t: { \"a\" : " + a + " , \"b\":" + b +
                                             " } , \"overwriteFiles\" : true } \n"
                                      << true;
    QTest::newRow("files first") << j("{'files':{'a':") + a + j("},'pairId':'p'}") << true;
    QTest::newRow("no files") << QByteArray(j("{'files':{},'pairId':'p'}")) << true;
    QTest::newRow("files missing") << QByteArray(j("{'pairId':'p'}")) << false;
    QTest::newRow("repeated file key keeps its place, takes the last")
        << j("{'pairId':'p','files':{'a':") + a + j(",'b':") + b + j(",'a':") + file("a", "c.txt") + "}}" << true;
    QTest::newRow("repeated files, the last wins")
        << j("{'pairId':'p','files':{'a':") + a + j("},'files':{'b':") + b + "}}" << true;
    // The last value under a repeated key decides: an array after the map refuses the offer, while
    // in the next row a map after the array makes it valid. The sliced decoder therefore cannot
    // refuse at the first value of the wrong kind.
    QTest::newRow("files then not a map") << j("{'pairId':'p','files':{'a':") + a + "},\"files\":[1]}" << false;
    QTest::newRow("not a map then files") << "{\"pairId\":\"p\",\"files\":[1],\"files\":{\"a\":" + a + "}}" << true;
    QTest::newRow("files not a map") << QByteArray(j("{'pairId':'p','files':'x'}")) << false;
    // The string under z holds brackets and an escaped quote, so a skip that counted brackets
    // without following strings would end in the wrong place.
    QTest::newRow("unknown members of every kind")
        << "{\"x\":{\"y\":[1,{\"z\":\"}]\\\"{\"}]},\"n\":-1.5e3,\"t\":true,\"pairId\":\"p\",\"files\":{\"a\":" + a +
               "},\"e\":null}"
        << true;
    QTest::newRow("escapes in keys and names")
        << QByteArray(
               "{\"pairId\":\"p\\u0041\",\"files\":{\"a\\\"}\":{\"id\":\"a\\\"}\",\"fileName\":\"x\\\\\\\"{[.txt\","
               "\"size\":1,\"fileType\":\"other\"}}}")
        << true;
    QTest::newRow("file entry not a map") << QByteArray(j("{'pairId':'p','files':{'a':1}}")) << false;
    QTest::newRow("file entry lacks its id")
        << QByteArray(j("{'pairId':'p','files':{'a':{'fileName':'x','size':1}}}")) << false;
    QTest::newRow("negative size stays for the caller")
        << QByteArray(j("{'pairId':'p','files':{'a':{'id':'a','fileName':'x','size':-1,'fileType':'other'}}}")) << true;
    QTest::newRow("not an object") << QByteArray("[\"pairId\"]") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("text after the end") << j("{'pairId':'p','files':{'a':") + a + "}} x" << false;
    QTest::newRow("two objects") << QByteArray(j("{'pairId':'p'}{'pairId':'q'}")) << false;
    // The first 20 characters of the entry end right after the key "fileName", before its colon.
    QTest::newRow("cut short in a file") << j("{'pairId':'p','files':{'a':") + a.left(20) << false;
    QTest::newRow("cut short after a file") << j("{'pairId':'p','files':{'a':") + a << false;
    QTest::newRow("unterminated key") << QByteArray(j("{'pairId':'p','files':{'a")) << false;
    QTest::newRow("missing colon") << j("{'pairId':'p','files':{'a' ") + a + "}}" << false;
    QTest::newRow("trailing comma in files") << j("{'pairId':'p','files':{'a':") + a + ",}}" << false;
    QTest::newRow("trailing comma") << QByteArray(j("{'pairId':'p',}")) << false;
    QTest::newRow("brackets that do not match")
        << QByteArray("{\"pairId\":\"p\",\"files\":{\"a\":{\"id\":\"a\"]}}") << false;
    QTest::newRow("bad literal") << QByteArray(j("{'pairId':'p','overwriteFiles':tru,'files':{}}")) << false;
    QTest::newRow("key not a string") << QByteArray(j("{pairId:'p','files':{}}")) << false;
    QTest::newRow("control character in a key")
        << QByteArray("{\"pairId\":\"p\",\"files\":{\"a\x01\":") + a + "}}" << false;
    // The 100 brackets are balanced and the member is unknown, so nothing but the depth can be the
    // reason for the refusal.
    QTest::newRow("nested far too deep") << QByteArray(j("{'pairId':'p','x':")) + QByteArray(100, '[') +
                                                QByteArray(100, ']') + "}"
                                         << false;
  }

  void decodesAsTheWholeDocumentParse() {
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    std::optional<PreUploadRequestDto> whole;
    try {
      whole = fromJson<PreUploadRequestDto>(text);
    } catch (const CodecError&) {
    }
    std::optional<PreUploadRequestDto> sliced;
    try {
      sliced = decodeStepByStep(text);
    } catch (const CodecError&) {
    }
    QCOMPARE(whole.has_value(), valid);
    QCOMPARE(sliced.has_value(), valid);
    if (whole) {
      QVERIFY(*sliced == *whole);
      QCOMPARE(sliced->files.size(), whole->files.size());
    }
  }

  void refusesMoreFilesThanTheCap() {
    QByteArray text = j("{'pairId':'p','files':{");
    for (int i = 0; i < 4; ++i)
      text += (i ? "," : "") + ('"' + QByteArray::number(i) + "\":" + file(QByteArray::number(i).constData()));
    text += "}}";
    // The cap is inclusive: four files pass with a cap of 4, and the same text throws with a cap
    // of 3.
    QCOMPARE(decodeStepByStep(text, 4).files.size(), std::size_t(4));
    QVERIFY_THROWS_EXCEPTION(OfferTooLargeError, decodeStepByStep(text, 3));
  }
};

QTEST_GUILESS_MAIN(OfferDecoderTest)
#include "tst_offer_decoder.moc"
