/*
 * Checks that the registry rebuilds objects from their class names. The names come from the
 * registrars in TestObjects.cpp, whose static objects are set up before the tests run.
 */
#include <memory>

#include <gtest/gtest.h>

#include "persist/ClassRegistry.h"
#include "persist/TestObjects.h"

namespace {

TEST(ClassRegistryTest, RecreatesEveryRegisteredClassByItsName) {
  for (const char* name : {"Tag", "Node", "Bag", "Leaf"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(PersistentClassRegistry::IsRegistered(name));
    std::unique_ptr<Persistent> object(PersistentClassRegistry::Create(name));
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->GetRealClassName(), name);
  }
}

TEST(ClassRegistryTest, UnknownNameCreatesNothing) {
  EXPECT_FALSE(PersistentClassRegistry::IsRegistered("Nope"));
  EXPECT_EQ(PersistentClassRegistry::Create("Nope"), nullptr);
  EXPECT_EQ(PersistentClassRegistry::Create(""), nullptr);
}

TEST(ClassRegistryTest, SecondRegistrationOfANameKeepsTheFirst) {
  // Pairs the name Node with Leaf's factory. The registry is shared by the whole process, so
  // replacing the entry here would also break later tests that read a Node.
  PersistentClassRegistry::RegisterPersistentClass(
      ClassRegistration{"Node", &ClassRegistrar<Leaf>::CreateObject, nullptr});
  std::unique_ptr<Persistent> object(PersistentClassRegistry::Create("Node"));
  ASSERT_NE(object, nullptr);
  EXPECT_STREQ(object->GetRealClassName(), "Node");
}

}  // namespace
