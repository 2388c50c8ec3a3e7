#include "PaymentQueue.h"
#include "PaymentTransactionObserver.h"
#include "ProductsRequest.h"
#include "ProductsRequestDelegate.h"

#include "ActionSheet.h"
#include "Application.h"
#include "Driver.h"
#include "Window.h"

#include "Base64.h"
#include "FileManager.h"
#include "HostileLists.h"
#include "Json.h"
#include "Paths.h"
#include "PropertyList.h"
#include "Settings.h"
#include "UserDefaults.h"

#include "DeploymentSettings.h"
#include "LabCA.h"
#include "RsaIdentity.h"

#include "DescriptorsUsedUp.h"
#include "LoopSpin.h"
#include "NamedPipes.h"
#include "NotWrittenAnnouncements.h"
#include "SetAsideAnnouncements.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using store::PaymentTransaction;


struct Recorder : store::PaymentTransactionObserver, store::ProductsRequestDelegate {
    void paymentQueueUpdatedTransactions(store::PaymentQueue&, const std::vector<PaymentTransaction>& updated) override {
        transactions.insert(transactions.end(), updated.begin(), updated.end());
    }
    void productsRequestDidReceiveResponse(store::ProductsRequest&, const store::ProductsResponse& response) override {
        for (const auto& product : response.products) products.push_back(product.productIdentifier);
        invalid = response.invalidProductIdentifiers;
    }
    void requestDidFailWithError(store::ProductsRequest&, const std::string& error) override { errors.push_back(error); }
    std::vector<PaymentTransaction> transactions;
    std::vector<std::string> products;
    std::vector<std::string> invalid;
    std::vector<std::string> errors;
};

class PaymentQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        fnd::UserDefaults::resetStandard();
        lab::DeploymentSettings settings;
        settings.set("/store/receiptKey", key.privateKeyBase64());
        settings.set("/store/products", std::vector<std::string>{"card60"});
        fnd::Settings::loadText(settings.text());
        ui::Application::sharedApplication().reset();
        window = ui::Window::make();
        window->makeKeyAndVisible();
        queue().reset();
        queue().addTransactionObserver(&recorder);
    }
    void TearDown() override {
        queue().reset();
        window.reset();
        ui::Application::sharedApplication().reset();
    }
    static store::PaymentQueue& queue() { return store::PaymentQueue::defaultQueue(); }
    void answer(const std::string& button) {
        queue().addPayment("card60");
        ASSERT_NE(queue().sheet(), nullptr);
        driver.pressAlertButton(button);
        ASSERT_TRUE(test_support::spinUntil([&] { return !recorder.transactions.empty(); }));
    }

    test_support::TemporaryHome home;
    lab::RsaIdentity key = lab::LabCA::shared().issueRsaIdentity("store test", 1024);
    ui::WindowPtr window;
    ui::Driver driver;
    Recorder recorder;
};

TEST_F(PaymentQueueTest, AProductsRequestAnswersFromTheCatalogue) {
    const auto request = store::ProductsRequest::make({"card60", "card999"});
    request->setDelegate(&recorder);
    request->start();
    EXPECT_TRUE(recorder.products.empty()) << "the answer comes on a later pass";
    ASSERT_TRUE(test_support::spinUntil([&] { return !recorder.products.empty(); }));
    EXPECT_EQ(recorder.products, std::vector<std::string>{"card60"});
    EXPECT_EQ(recorder.invalid, std::vector<std::string>{"card999"});
}

TEST_F(PaymentQueueTest, APurchaseCarriesAStoreSignedReceiptAndStaysUntilFinished) {
    answer("购买");
    const PaymentTransaction bought = recorder.transactions.at(0);
    EXPECT_EQ(bought.transactionState, PaymentTransaction::State::Purchased);
    const fnd::Value receipt = fnd::Json::parse(bought.transactionReceipt).value_or(fnd::Value());
    const std::string signedText = receipt["product"].stringValue() + "|" + receipt["transaction"].stringValue() + "|" +
                                   receipt["purchaseDate"].stringValue();
    const std::optional<std::string> signature = fnd::Base64::decode(receipt["signature"].stringValue());
    ASSERT_TRUE(signature);
    EXPECT_TRUE(key.verifySha1(signedText, *signature)) << "the store key's public half confirms the receipt";
    EXPECT_FALSE(key.verifySha1(signedText + "x", *signature));
    EXPECT_EQ(receipt["product"], fnd::Value("card60"));
    EXPECT_EQ(receipt["transaction"], fnd::Value(bought.transactionIdentifier));

    // A new observer (a new launch) hears it again until it is finished.
    Recorder later;
    queue().addTransactionObserver(&later);
    ASSERT_TRUE(test_support::spinUntil([&] { return !later.transactions.empty(); }));
    EXPECT_EQ(later.transactions.at(0).transactionIdentifier, bought.transactionIdentifier);
    queue().finishTransaction(bought);
    EXPECT_TRUE(queue().transactions().empty());
    queue().removeTransactionObserver(&later);
}

// A transactions file that cannot be read (damaged, nested past what readers take, a named pipe,
// which is never waited on) may still hold a paid purchase: it is set aside and announced, so that
// the person is told, once; the next purchase starts a new file and the old one stays beside it.
TEST_F(PaymentQueueTest, AnUnreadableTransactionsFileIsSetAsideAnnouncedAndNotOverwritten) {
    const std::string path = fnd::Paths::applicationSupport() + "/storekit-transactions.plist";
    ASSERT_TRUE(fnd::FileManager::createDirectories(fnd::Paths::applicationSupport()));
    const fnd::Value expected = test_support::SetAsideAnnouncements::of(path, path + ".unreadable");
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"damaged", "<plist><array><dict><key>transaction"},
        {"an XML list 180,000 levels deep", test_support::hostile::nestedXmlList(180'000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        queue().reset();
        queue().addTransactionObserver(&recorder);
        recorder.transactions.clear();
        ASSERT_TRUE(fnd::FileManager::writeAtomically(path, c.bytes));
        const test_support::SetAsideAnnouncements announced;
        answer("购买");
        EXPECT_TRUE(fnd::FileManager::readFile(path + ".unreadable") == c.bytes);
        EXPECT_EQ(queue().transactions().size(), 1u);
        EXPECT_EQ(announced.seen(), std::vector<fnd::Value>{expected});
        ASSERT_TRUE(fnd::FileManager::remove(path + ".unreadable"));
    }
    {
        SCOPED_TRACE("a named pipe");
        ASSERT_TRUE(fnd::FileManager::remove(path));
        const test_support::SetAsideAnnouncements announced;
        test_support::NamedPipes pipes;
        pipes.put(path);
        EXPECT_TRUE(queue().transactions().empty());
        EXPECT_FALSE(pipes.waited());
        EXPECT_EQ(std::filesystem::status(path + ".unreadable").type(), std::filesystem::file_type::fifo);
        EXPECT_EQ(announced.seen(), std::vector<fnd::Value>{expected});
    }
}

// A transactions file that could not be read for now (out of descriptors) is not written over by a
// change of the queue: the change is refused and announced, for the person to hear that a purchase
// may not be kept; once the file can be read, the change is made on what it holds.
TEST_F(PaymentQueueTest, AChangeToATransactionsFileThatCannotBeReadForNowIsRefusedAndAnnounced) {
    const std::string path = fnd::Paths::applicationSupport() + "/storekit-transactions.plist";
    answer("购买");
    const PaymentTransaction bought = recorder.transactions.at(0);
    const std::optional<std::string> stored = fnd::FileManager::readFile(path);
    ASSERT_TRUE(stored);
    const test_support::NotWrittenAnnouncements notWritten;
    {
        const test_support::DescriptorsUsedUp noneLeft;
        queue().finishTransaction(bought);
    }
    EXPECT_EQ(fnd::FileManager::readFile(path), stored);
    EXPECT_EQ(notWritten.seen(), std::vector<std::string>{path});

    queue().finishTransaction(bought);
    EXPECT_TRUE(queue().transactions().empty());
    EXPECT_EQ(notWritten.seen().size(), 1u);
}

// Only entries of the kind the queue writes are taken for purchases: anything else in the file
// would be told to the observers as a purchase of no product.
TEST_F(PaymentQueueTest, EntriesOfTheTransactionsFileThatAreNoPurchasesAreLeftOut) {
    const std::string path = fnd::Paths::applicationSupport() + "/storekit-transactions.plist";
    ASSERT_TRUE(fnd::FileManager::createDirectories(fnd::Paths::applicationSupport()));
    const fnd::Value kept = fnd::Value::dictionary({{"transaction", "1000000000000001"}, {"product", "card60"}, {"receipt", "r"}});
    ASSERT_TRUE(fnd::PropertyList::writeFile(
        path, fnd::Value::array({"a stray text", kept, fnd::Value::dictionary({{"product", "card60"}, {"receipt", "r"}}),
                                 fnd::Value::dictionary({{"transaction", "1000000000000002"}, {"product", 60}, {"receipt", "r"}}),
                                 fnd::Value::dictionary({{"transaction", ""}, {"product", "card60"}, {"receipt", "r"}})})));
    const std::vector<PaymentTransaction> unfinished = queue().transactions();
    ASSERT_EQ(unfinished.size(), 1u);
    EXPECT_EQ(unfinished[0].transactionIdentifier, "1000000000000001");
    EXPECT_EQ(unfinished[0].productIdentifier, "card60");
    EXPECT_EQ(unfinished[0].transactionReceipt, "r");
    EXPECT_FALSE(fnd::FileManager::exists(path + ".unreadable"));
    // The observer registered in SetUp hears of that one only.
    ASSERT_TRUE(test_support::spinUntil([&] { return !recorder.transactions.empty(); }));
    ASSERT_EQ(recorder.transactions.size(), 1u);
    EXPECT_EQ(recorder.transactions[0].transactionIdentifier, "1000000000000001");
}

TEST_F(PaymentQueueTest, ACancelledPaymentFailsWithCodeTwoAndKeepsNothing) {
    answer("取消");
    EXPECT_EQ(recorder.transactions.at(0).transactionState, PaymentTransaction::State::Failed);
    EXPECT_EQ(recorder.transactions.at(0).errorCode, PaymentTransaction::kErrorPaymentCancelled);
    EXPECT_TRUE(queue().transactions().empty());
}

}  // namespace
